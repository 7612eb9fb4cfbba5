#pragma once

#include "files/Problem.h"
#include "engine/ChannelSplitter.h"
#include "files/PartReading.h"
#include "files/SampleFormat.h"
#include "files/SoundFile.h"

#include <sndfile.h>
#include <wx/arrstr.h>
#include <wx/string.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// A broadcast chunk: its fields, and its coding history as long as it is
// rather than in a chunk of the longest.
struct StemBroadcast
{
    SF_BROADCAST_INFO fields{}; // but for its coding history
    std::string history;
};

// What the stems keep of the recording, read from the parts' own chunks,
// each chunk no further than it reaches.
struct RecordingMetadata
{
    std::optional<StemBroadcast> broadcast; // the first part's
    std::string ixml;                       // the first part's; empty when it has none
    // Every part's, placed in the joined recording, with labels as names,
    // then the markers of a desk's marker file beside its chunks
    // (files/DeskMarkers.h), but for those where a cue point stands.
    std::vector<SF_CUE_POINT> cues;
    std::int64_t fileBytes = 0; // of all parts, more than their samples take
    int parts = 0;
    // What of the parts' chunks the stems go without, and why, naming the part.
    wxArrayString notes;
};

// Reads it from the parts' chunks; what a part lacks or cannot give is left
// out, as the pass itself tells of parts it cannot read.
RecordingMetadata ReadRecordingMetadata(const std::vector<CheckedPart>& parts);

// The metadata of the span of the recording a run keeps: markers outside
// it left out, the others and the broadcast chunk's time reference moved
// by the frames before it.
void KeepSpan(RecordingMetadata& recording, const FrameSpan& span);

// A string libsndfile writes into a FLAC file's Vorbis comments.
struct FlacString
{
    int type; // SF_STR_TITLE and the like
    std::string text;
};

// How one stem is written and what it keeps of the recording.
struct StemFile
{
    OutputType type = OutputType::WavOrRf64;
    std::int64_t sampleByteLimit = 0; // what a WAV-only stem may hold
    std::optional<StemBroadcast> broadcast;
    std::string ixml;
    std::vector<SF_CUE_POINT> cues;
    // Chunks too large for libsndfile's header go after the samples, all of
    // them, written by AppendStemChunks once libsndfile has closed the file.
    bool chunksAfterSamples = false;
    int flacLevel = kDefaultFlacLevel;
    std::vector<FlacString> flacStrings;
    std::vector<std::string> flacTags; // "NAME=value", of names libsndfile has none for
};

// The coding history gains a line on the split; the iXML names the stem's
// own tracks. libsndfile writes cue points into WAV files only, so a stem
// that has them is WAV when it cannot pass 4 GiB, and goes without them
// otherwise. A FLAC stem keeps in its Vorbis comments the entry's name as
// its title, the broadcast chunk's description as its comment, its date
// and time, originator and time reference.
StemFile PlanStemFile(const RecordingMetadata& recording, const SplitOutput& output,
                      const PartFormat& input, const SplitSettings& settings);

// Gives a file created for writing what the stem keeps, before its first
// sample; the reason when libsndfile refuses any of it. The tags of a FLAC
// stem are written by FillTagPlaceholder once it is closed, the chunks of
// a stem that keeps them after its samples by AppendStemChunks.
Problem WriteStemMetadata(SNDFILE* file, const StemFile& stem);

// Appends the chunks of a stem that keeps them after its samples to the
// closed file open at descriptor; the reason when it cannot.
Problem AppendStemChunks(int descriptor, const StemFile& stem);
