#include "tools/render/OutputFile.h"

#include "tools/render/AudioFiles.h"

#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <vector>

namespace Render {

// The temporary's descriptor as a JUCE stream, buffered (a render in blocks of one frame
// would otherwise make a system call per frame): the WAV writer seeks back to complete
// its header, the PNG writer writes straight through. What it cannot write makes the
// file fail, also when the buffer goes out as the stream ends.
class OutputFile::DescriptorStream final : public juce::OutputStream
{
public:
    explicit DescriptorStream(OutputFile& writer) : owner(writer) { buffer.reserve(capacity); }
    ~DescriptorStream() override { flush(); }

    void flush() override
    {
        if (!buffer.empty() && !writeOut(buffer.data(), buffer.size()))
            owner.writeFailed = true;
        buffer.clear();
    }

    bool setPosition(juce::int64 position) override
    {
        flush();
        return ::lseek(owner.file.descriptor(), static_cast<off_t>(position), SEEK_SET) == position;
    }

    juce::int64 getPosition() override
    {
        return ::lseek(owner.file.descriptor(), 0, SEEK_CUR) + static_cast<juce::int64>(buffer.size());
    }

    bool write(const void* data, size_t bytes) override
    {
        if (buffer.size() + bytes > capacity)
            flush();
        if (bytes >= capacity)
        {
            if (!writeOut(static_cast<const char*>(data), bytes))
                owner.writeFailed = true;
        }
        else
            buffer.insert(buffer.end(), static_cast<const char*>(data), static_cast<const char*>(data) + bytes);
        return !owner.writeFailed;
    }

private:
    static constexpr size_t capacity = 64 * 1024;

    bool writeOut(const char* next, size_t bytes) const
    {
        while (bytes > 0)
        {
            const ssize_t written = ::write(owner.file.descriptor(), next, bytes);
            if (written < 0 && errno == EINTR)
                continue;
            if (written <= 0)
                return false;
            next += written;
            bytes -= static_cast<size_t>(written);
        }
        return true;
    }

    OutputFile& owner;
    std::vector<char> buffer;
};

OutputFile::OutputFile() = default;

OutputFile::~OutputFile() = default;

bool OutputFile::open(const std::string& path, std::string& error)
{
    writeFailed = false;
    // Made absolute as messages show it: "sub/../out.wav" is out.wav, whether sub exists or not.
    return file.open(absolutePath(path), path, error);
}

std::unique_ptr<juce::OutputStream> OutputFile::createStream()
{
    jassert(isOpen());
    return std::make_unique<DescriptorStream>(*this);
}

bool OutputFile::settle(std::string& error)
{
    jassert(isOpen());
    // A write that failed left bytes out: such a file never takes the name.
    if (writeFailed && file.descriptor() >= 0)
    {
        error = "cannot write " + file.name() + " (disk full?)";
        discard();
        return false;
    }
    return file.settle(error);
}

bool OutputFile::commit(std::string& error)
{
    return settle(error) && file.commit(error);
}

void OutputFile::discard() noexcept
{
    file.discard();
}

std::string absolutePath(const std::string& path)
{
    return juce::File::getCurrentWorkingDirectory().getChildFile(juce::String(path)).getFullPathName().toStdString();
}

bool checkOutputs(const std::vector<std::pair<std::string, std::string>>& outputs,
                  const std::vector<Tools::ReadFile>& read, std::string& error)
{
    namespace fs = std::filesystem;
    const auto resolved = [](const std::string& name) {
        std::error_code problem;
        const fs::path canonical = fs::weakly_canonical(absolutePath(name), problem);
        return problem ? fs::path(absolutePath(name)).lexically_normal() : canonical;
    };
    for (std::size_t i = 0; i < outputs.size(); ++i)
    {
        // Named as the writer will open it: "sub/../in.wav" is in.wav, whether sub exists or not.
        const auto& [what, output] = outputs[i];
        const std::string written = absolutePath(output);
        // Before its folder is made: a folder made inside the plug-in's bundle changes the bundle.
        if (std::string clash = Tools::outputClash(written, output, read); !clash.empty())
        {
            error = std::move(clash);
            return false;
        }
        if (!prepareOutputFolder(output, error))
            return false;
        std::error_code problem;
        for (std::size_t j = 0; j < i; ++j)
        {
            // Neither may exist yet: then their names are compared, with the links they pass through followed.
            const std::string& other = outputs[j].second;
            const bool same = fs::exists(written, problem) && fs::exists(absolutePath(other), problem)
                                  ? Tools::sameFile(written, absolutePath(other))
                                  : resolved(output) == resolved(other);
            if (same)
            {
                error = "cannot write " + output + " as the " + what + ": it is the " + outputs[j].first + " " + other;
                return false;
            }
        }
    }
    return true;
}

} // namespace Render
