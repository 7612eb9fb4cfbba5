#include "core/InputProbe.h"

#include "core/Remix.h"
#include "files/PartReading.h"
#include "files/WavHeader.h"

namespace {
// Why SoX cannot read a part that libsndfile reads, naming it; empty when
// it can. SoX takes a .wav file for RIFF, and refuses samples that do not
// fill their words.
wxString SoxReadRefusal(const wxString& name, const WavLayout& layout)
{
    const wxString remedy = ", which SoX does not read; the builtin engine of drelmark-cli and "
                            "the window's Split in one pass split it";
    if (layout.w64)
        return name + " is a Wave64 file" + remedy;
    const WavFmt& fmt = layout.fmt;
    if (fmt.validBits >= 0 && fmt.validBits != fmt.bitsPerSample)
        return wxString::Format("%s holds %d-bit samples in %d-bit words", name, fmt.validBits,
                                fmt.bitsPerSample) +
               remedy;
    return wxString();
}

// The format of a part as the reader will read it: a part whose header
// leaves its size open is read by the builtin engine up to the chunk after
// its samples or its last whole frame, if its samples can be read as they
// are stored. Any other part is read by libsndfile, which must find the
// samples where the part's chunks put them.
Checked<PartFormat> CheckPart(const DemuxPlan& plan, int part, PartFormat format,
                              InputReader reader)
{
    const wxString name = plan.set.PartName(part);
    const PartChunks chunks = ReadPartChunks(plan.InputPath(part), name, format);
    const WavLayout& layout = chunks.layout;
    const PartHealth& health = chunks.health;
    if (reader == InputReader::Sox) {
        const wxString refusal = SoxReadRefusal(name, layout);
        if (!refusal.empty())
            return Refusal(Refusal::Kind::InputUnreadable, name, refusal);
    }
    if (chunks.problem)
        return Refusal(Refusal::Kind::InputUnreadable, name, chunks.problem.Text());
    if (health.state == PartHealth::State::Sound)
        return format;
    if (reader == InputReader::Sox)
        return Refusal(Refusal::Kind::InputUnfinished, name,
                       wxString::Format("%s has an unfinished header: its data size reads %s, "
                                        "the file holds %lld frames; SoX goes by the header, ",
                                        name, layout.declaredDataBytes == 0 ? "0" : "0xFFFFFFFF",
                                        static_cast<long long>(health.heldFrames)) +
                           kUnfinishedPartRemedy);
    if (!CanCopySamples(format.format))
        return Refusal(Refusal::Kind::InputUnreadable, name,
                       name + " has an unfinished header, and its " +
                           SampleTypeName(format.format) +
                           " samples cannot be read from the file's length");
    return RecoveredFormat(format, chunks);
}

std::optional<Refusal> CheckChannels(const DemuxPlan& plan)
{
    if (plan.parts.empty())
        return std::nullopt;
    const int channels = plan.parts[0].channels;
    for (const ProfileEntry& entry : plan.entries) {
        const int channel = HighestChannelNamed(entry.remixSpec);
        if (channel > channels)
            return AtLine(plan, entry,
                          Refusal(Refusal::Kind::ChannelMissing, entry.outputName,
                                  wxString::Format("%s has %d channels, but %s (%s) takes "
                                                   "channel %d",
                                                   plan.set.PartName(1), channels, entry.outputName,
                                                   entry.remixSpec, channel)));
    }
    return std::nullopt;
}
} // namespace

std::optional<Refusal> ProbeInputs(DemuxPlan& plan, InputReader reader)
{
    plan.parts.clear();
    for (int part = 1; part <= plan.PartCount(); ++part) {
        const wxString name = plan.set.PartName(part);
        const Checked<PartFormat, wxString> read = ReadPartFormat(plan.InputPath(part));
        if (!read.Ok())
            return Refusal(Refusal::Kind::InputUnreadable, name, read.Why());
        const PartFormat& format = read.Value();
        if (!plan.parts.empty()) {
            const wxString difference = FormatDifference(plan.parts[0], format);
            if (!difference.empty())
                return Refusal(Refusal::Kind::InputsDiffer, name,
                               name + " does not match " + plan.set.PartName(1) + ": " +
                                   difference);
        }
        // The pass copies every part as it copies the first.
        if (reader == InputReader::Builtin && !plan.parts.empty() &&
            CanCopySamples(plan.parts[0].format) && !CanCopySamples(format.format))
            return Refusal(Refusal::Kind::InputsDiffer, name,
                           CopyRefusal(plan.InputPath(part), format.format).Text());
        const Checked<PartFormat> checked = CheckPart(plan, part, format, reader);
        if (!checked.Ok())
            return checked.Why();
        plan.parts.push_back(checked.Value());
    }
    return CheckChannels(plan);
}

wxArrayString RecoveryNotes(const DemuxPlan& plan)
{
    wxArrayString notes;
    for (size_t part = 0; part < plan.parts.size(); ++part) {
        const PartFormat& format = plan.parts[part];
        if (!format.recovered)
            continue;
        wxString note = wxString::Format("%s: unfinished header, read %lld frames ",
                                         plan.set.PartName(static_cast<int>(part) + 1),
                                         static_cast<long long>(format.frames));
        note += format.recoveredUpTo.empty()
                    ? wxString("from the file's length")
                    : "up to its " + wxString::FromUTF8(format.recoveredUpTo).Trim() + " chunk";
        if (format.droppedBytes > 0)
            note += wxString::Format(", dropped %lld trailing bytes",
                                     static_cast<long long>(format.droppedBytes));
        notes.Add(note);
    }
    return notes;
}
