/*
 * Decodes an Ogg Vorbis file, a chain of links included, to float samples through libvorbisfile,
 * and stops with a text in problemText when the stream does not hold what its pages announce. The
 * constructor opens the file and compares the links; decode() then takes the samples in order and
 * has linkEnded() settle a link's count when a later one begins or the stream ends. The count
 * lives in link and linkFrames between calls, so decoding has to run on from the start without
 * seeking. Once problemText is set, decode() answers -1.
 */
#include "tools/render/VorbisDecoder.h"

#include <algorithm>

namespace Render {

VorbisDecoder::VorbisDecoder(const std::string& path, std::vector<OggLayout::StreamEnd> ends)
    : StreamDecoder("Ogg Vorbis file"), streamEnds(std::move(ends))
{
    // After a failed ov_fopen() there is nothing to clear: open stays false, and the destructor
    // leaves ov_clear() out.
    const int opened = ov_fopen(path.c_str(), &file);
    if (opened != 0)
    {
        // An Ogg file of another codec is no Vorbis stream; one whose headers fail is a damaged one.
        if (opened != OV_ENOTVORBIS)
            problemText = "its Vorbis headers cannot be read (" +
                          std::string(opened == OV_EBADHEADER ? "damaged headers"
                                      : opened == OV_EVERSION ? "an unknown Vorbis version"
                                                              : "a damaged stream") +
                          ")";
        return;
    }
    // Set before the checks below, so that the destructor still closes the file after an early
    // return.
    open = true;
    const vorbis_info* info = ov_info(&file, -1);
    if (info == nullptr)
        return;
    sampleRate = static_cast<double>(info->rate);
    numChannels = static_cast<unsigned int>(std::max(info->channels, 0));
    bitsPerSample = 32;
    // Link -1 asks for the sum over the chain; an error comes back negative and counts as 0
    // frames.
    lengthInSamples = std::max<ogg_int64_t>(ov_pcm_total(&file, -1), 0);
    // The renderer reads every link as one stream: they must agree.
    links = static_cast<int>(ov_streams(&file));
    for (int later = 1; later < links; ++later)
    {
        const vorbis_info* other = ov_info(&file, later);
        if (other == nullptr || other->rate != info->rate || other->channels != info->channels)
        {
            problemText = "its chained streams differ in sample rate or channels (link " + std::to_string(later + 1) +
                          " of " + std::to_string(links) + ")";
            return;
        }
    }
    // Opening a chain can leave libvorbisfile past the first link (when that link's audio
    // fits on one page): it starts again from the first.
    if (links > 1 && ov_raw_seek(&file, 0) != 0)
        problemText = "its first link cannot be found again after its chain was read";
}

// Settles the links from the current one up to next and leaves link at next with linkFrames at 0.
// Going from link 0 to 2 compares link 0 with linkFrames and link 1 with 0, so a skipped link
// passes only if it announces nothing.
bool VorbisDecoder::linkEnded(int next)
{
    // Each link holds what its last page announces; a link skipped holds nothing.
    for (; link < next; ++link, linkFrames = 0)
    {
        const std::string which =
            links > 1 ? "link " + std::to_string(link + 1) + " of its chain of " + std::to_string(links) : "its stream";
        const auto serial = static_cast<std::uint32_t>(ov_serialnumber(&file, link));
        const auto end = std::find_if(streamEnds.begin(), streamEnds.end(),
                                      [serial](const OggLayout::StreamEnd& e) { return e.serial == serial; });
        // The total asked for below cannot show this mismatch: with 704 frames decoded and a last
        // position of 100000, libvorbisfile takes the difference for a late start and counts 704
        // as well.
        if (end != streamEnds.end() && end->onlyTheLastPageHoldsAudio && end->granule != linkFrames)
        {
            problemText = which + " ends at granule position " + std::to_string(end->granule) +
                          " on its only page of audio, whose packets decode to " + std::to_string(linkFrames) +
                          " frames";
            return false;
        }
        if (linkFrames != ov_pcm_total(&file, link))
        {
            problemText = which + " announces " + std::to_string(ov_pcm_total(&file, link)) + " frames, it holds " +
                          std::to_string(linkFrames);
            return false;
        }
    }
    return true;
}

VorbisDecoder::~VorbisDecoder()
{
    if (open)
        ov_clear(&file);
}

// Reads until frames are filled, as one ov_read_float() call may give fewer. A result below frames
// means the end of the stream; after a -1, framesDecoded does not count what this call had already
// copied.
int VorbisDecoder::decode(float* const* channels, int channelCount, int frames)
{
    if (!open || !problemText.empty())
        return -1;
    int done = 0;
    while (done < frames)
    {
        float** pcm = nullptr;
        int from = 0;
        const long got = ov_read_float(&file, &pcm, frames - done, &from);
        if (got == 0)
        {
            // The end settles the links still open, the last one included. A further call here
            // finds link equal to links and answers 0.
            if (!linkEnded(links))
                return -1;
            break;
        }
        if (got < 0)
        {
            problemText = "the stream is damaged after " + std::to_string(framesDecoded + done) + " frames (" +
                          (got == OV_HOLE       ? "a page is missing or damaged"
                           : got == OV_EBADLINK ? "a damaged link"
                                                : "a decoding error") +
                          ")";
            return -1;
        }
        // A later link may begin only once those before it are settled; a step back to an earlier
        // one is refused.
        if (links > 1 && (from < link || (from > link && !linkEnded(from))))
        {
            if (problemText.empty())
                problemText = "its chain's links come out of order";
            return -1;
        }
        // Counted after the check above, so that the first frames of a new link go to that link.
        linkFrames += got;
        // A null channel is skipped, and channels past the file's repeat its last one: two
        // channels asked of a mono file both get pcm[0].
        for (int channel = 0; channel < channelCount; ++channel)
            if (channels[channel] != nullptr)
                std::copy_n(pcm[std::min<int>(channel, static_cast<int>(numChannels) - 1)], got,
                            channels[channel] + done);
        done += static_cast<int>(got);
    }
    framesDecoded += done;
    return done;
}

} // namespace Render
