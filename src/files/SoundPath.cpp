// Must come before sndfile.h: it declares the UTF-16 entry point only then.
#ifdef __WINDOWS__
#define ENABLE_SNDFILE_WINDOWS_PROTOTYPES 1
#endif

#include "files/SoundPath.h"

SNDFILE* OpenSoundPath(const wxString& path, int mode, SF_INFO* info)
{
#ifdef __WINDOWS__
    return sf_wchar_open(path.wc_str(), mode, info);
#else
    return sf_open(path.fn_str(), mode, info);
#endif
}
