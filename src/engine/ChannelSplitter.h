#pragma once

#include "core/RunObserver.h"
#include "files/StemFormat.h"
#include "engine/BlockPass.h"
#include "engine/MixKernel.h"
#include "files/PartReading.h"
#include "files/SampleFormat.h"
#include "engine/VectorWidth.h"

#include <wx/arrstr.h>
#include <wx/string.h>

#include <cstdint>
#include <optional>
#include <vector>

struct SplitOutput
{
    SplitOutput() = default;
    SplitOutput(const wxString& path, std::vector<int> channels,
                std::optional<MixFactors> mix = std::nullopt);

    wxString path;
    std::vector<int> channels;  // input channel per output channel, 0 for silence
    wxString name = wxString(); // the profile entry's, which names the stem's tracks
    std::optional<MixFactors> mix = std::nullopt; // set when the output mixes; channels unused then

    int OutputChannels() const;
};

// How the outputs are written and what they say of where they come from.
struct SplitSettings
{
    StemFormat format = StemFormat::Wav;
    int flacLevel = kDefaultFlacLevel;
    wxString recordingName; // the set's; the first part's file name when empty
    int workers = 0;        // threads that read, gather and write; 0 for one per core, up to four
    PassBudget budget = PassBudget();
    VectorWidth vectors = WidestVectors(); // the widest the column turn and the mixes may use
    // The frames of the recording every output keeps; its markers and time
    // reference move with the span's first frame.
    FrameSpan span = FrameSpan();
};

struct SplitOutcome
{
    bool complete = false; // every part read and every output finished
    int failedOutputs = 0;
    bool stopped = false;
    Problem problem;                   // which file and why, when something failed
    std::vector<std::int64_t> clipped; // samples clipped per output, once complete
};

// Reads the parts once, in order, and writes every output as it goes, each
// under a temporary name in its own folder; renames them into place once
// every part has been read. Samples are copied without conversion. The
// parts come as the plan checked them (ProbeInputs): samples the pass can
// copy and the stems' format can store, and outputs whose final names may
// be written (see CheckOutputPath); they are not checked again here. On an
// error or a stop the temporary files are removed and no output is touched.
// Mixing outputs are mixed as SoX's remix mixes (see MixKernel). The
// observer advances by the bytes of sample data read. The outputs keep the
// recording's broadcast chunk, iXML and cue points (StemMetadata.h).
SplitOutcome SplitInOnePass(const std::vector<CheckedPart>& parts,
                            const std::vector<SplitOutput>& outputs, RunObserver& observer,
                            const SplitSettings& settings = SplitSettings());
