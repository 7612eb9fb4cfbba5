#pragma once

#include "core/RecordingSet.h"
#include "platform/Refusal.h"

#include <wx/string.h>

#include <vector>

// The set the file at filePath belongs to, by the names recorders and desks
// write: NAME_N.wav with N digits only (Gig_1.wav, Gig_01.wav) is part N of
// the set NAME; a folder of chunks named by digits only (00000001.WAV) holds
// one set named after the folder; any other WAV file, or a numbered one
// without siblings, is a single recording. Gig_Kick.wav and
// Gig_2024-03-05.wav are never parts.
//
// Numbered siblings are taken as the parts of one recording, as recorders cut
// long recordings that way. Siblings that cannot follow each other are
// refused by name rather than split one by one: separate takes look the same,
// and a refusal writes nothing while a wrong guess writes outputs nobody
// asked for. Refused here: siblings that start at the same moment by their
// Broadcast WAV time references (the mono tracks of one take), two files with
// one number, and a number missing between the first and the last part. A
// differing format is refused when the set is planned.
Checked<RecordingSet> RecogniseRecorderSet(const wxString& filePath);

// Every set in folder, each once, in the order of the names they are listed
// by there (the first part's name, or the session folder's path below it).
// Sub-folders are searched for sessions down to four levels
// (card/X_LIVE/4B2C1A05/00000001.WAV). A session folder, one that holds
// chunks, yields its chunks only: its other files are the outputs of earlier
// runs. Hidden files and folders are skipped, and so are sub-folders that
// are links: the outputs go beside the chunks, which through a link may be
// anywhere but in the folder named.
std::vector<Checked<RecordingSet>> FindRecorderSets(const wxString& folder);

// The session folders FindRecorderSets leaves out because they are links,
// those that hold chunks, at any level searched, each as a path in folder.
std::vector<wxString> LinkedSessionFolders(const wxString& folder);

// True for a set of chunks named by digits only (00000001.WAV), which is
// named after its session folder: the folder tells one session from another.
bool IsChunkSession(const RecordingSet& set);
