/*
 * Prepares each fuzz process and gives targets the helpers they share. KaFuzzSetUp silences
 * standard output, makes a private folder under /tmp that is removed at exit, points XDG_DATA_HOME
 * inside it and configures the core. KaFuzzWriteFile and KaFuzzContentWith build their paths from
 * that folder, so they depend on it having been set up first. The stream helpers fill, drain and
 * compare memory streams, and every byte read passes through KaFuzzTouch so sanitizers see it.
 * KaFuzzImageCodec loads a codec from a file and from an offset stream, then decodes through
 * KaFuzzDecodeFrame. KaFuzzMutateWrapped inflates zlib-wrapped inputs, mutates the content and
 * packs it again, while KaFuzzTameLua screens Lua text word by word.
 */
#include "fuzz/support/KaFuzzSupport.h"

#include <fcntl.h>
#include <zlib.h>
#include <dirent.h>
#include <ftw.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/KaCore.h"
#include "engine/core/KaFile.h"
#include "engine/graphics/KaIVideoCodec.h"
#include "engine/graphics/KaImage.h"

namespace {

// Empty until KaFuzzSetUp assigns it, and removeFolder checks for that, so an exit before setup
// deletes nothing.
KaPath gFolder;

// Used as the nftw callback: remove deletes a file, link or empty folder, and a nonzero result
// stops the walk.
int removeEntry(const char* path, const struct stat*, int, struct FTW*) { return remove(path); }

void removeFolder()
{
    if (gFolder.length() != 0)
        nftw(gFolder.c_str(), removeEntry, 16, FTW_DEPTH | FTW_PHYS);
}

// Returns the smallest power of two at or above value: 5 gives 8, 8 gives 8, and 0 or 1 gives 1.
// Anything above 2^31 stops at 2^31, so the shift never overflows.
unsigned int roundUpToPowerOfTwo(unsigned int value)
{
    unsigned int power = 1;
    while (power < value && power < (1u << 31))
        power <<= 1;
    return power;
}

} // namespace

void KaFuzzSetUp()
{
    const char* verbose = std::getenv("KA_FUZZ_VERBOSE");
    if (!verbose || std::strcmp(verbose, "1") != 0) {
        // Only standard output is redirected; standard error stays open for libFuzzer's reports
        // and the perror messages below.
        const int sink = open("/dev/null", O_WRONLY);
        if (sink >= 0) {
            dup2(sink, STDOUT_FILENO);
            close(sink);
        }
    }

    // mkdtemp rewrites the trailing X characters in place, so this must be a writable array, not a
    // pointer to a literal.
    char folder[] = "/tmp/ka-fuzz-XXXXXX";
    if (!mkdtemp(folder)) {
        std::perror("ka-fuzz: mkdtemp");
        std::abort();
    }
    gFolder = folder;
    // Registered only after gFolder holds the path, so the exit handler always sees the folder it
    // must delete.
    std::atexit(removeFolder);

    // The save folder lives in the scratch folder too: a target that writes a
    // save never touches the user's.
    KaPath data(gFolder);
    data += "/data";
    setenv("XDG_DATA_HOME", data.c_str(), 1);
    KaCore* theCore = core.get();
    theCore->setApplicationName("FuzzGame");
    theCore->setBackupPathTemplate("");
    theCore->setFlagsOn(false);
}

const KaPath& KaFuzzFolder() { return gFolder; }

KaPath KaFuzzWriteFile(const char* name, const uint8_t* data, size_t size)
{
    KaPath path(gFolder);
    path += "/";
    path += name;
    FILE* file = std::fopen(path.c_str(), "wb");
    if (!file) {
        std::perror("ka-fuzz: fopen");
        std::abort();
    }
    // With size 0 nothing is written and the file is left empty, so data is not read in that case.
    if (size != 0 && std::fwrite(data, 1, size, file) != size) {
        std::perror("ka-fuzz: fwrite");
        std::abort();
    }
    std::fclose(file);
    return path;
}

namespace {

// Links every entry of source into target, a fresh folder, except those on
// the way to the files left (paths relative to source): a folder on the way
// is walked into as a real folder, a file left is left out.
void mirror(const std::string& source, const std::string& target, const std::vector<std::string>& left)
{
    // mkdir fails on an existing folder, so a second KaFuzzContentWith call in the same process
    // aborts here because <scratch>/content already exists.
    KaFuzzCheck(mkdir(target.c_str(), 0700) == 0, "a folder of the content's copy");
    DIR* folder = opendir(source.c_str());
    KaFuzzCheck(folder != nullptr, "the content folder lists");
    while (const dirent* entry = readdir(folder)) {
        const std::string name = entry->d_name;
        if (name == "." || name == "..")
            continue;
        bool leftOut = false;
        std::vector<std::string> below;
        // The "/" in the prefix test keeps "Inventory2" from matching "Inventory/x". For the entry
        // "Inventory" and the left path "Inventory/Objects/Objects_en.xml", below receives
        // "Objects/Objects_en.xml" for the next level down.
        for (const std::string& path : left) {
            if (path == name)
                leftOut = true;
            else if (path.compare(0, name.size() + 1, name + "/") == 0)
                below.push_back(path.substr(name.size() + 1));
        }
        if (leftOut)
            continue;
        // A folder that leads to a left-out file is rebuilt for real so its own entries can be
        // filtered; every other entry becomes a single link.
        if (!below.empty())
            mirror(source + "/" + name, target + "/" + name, below);
        else
            KaFuzzCheck(symlink((source + "/" + name).c_str(), (target + "/" + name).c_str()) == 0,
                "a link of the content's copy");
    }
    closedir(folder);
}

} // namespace

KaPath KaFuzzContentWith(const char* contentRoot, std::initializer_list<const char*> relativeFiles)
{
    KaPath copy(gFolder);
    copy += "/content";
    std::vector<std::string> left;
    for (const char* file : relativeFiles)
        left.push_back(file);
    mirror(contentRoot, copy.c_str(), left);
    return copy;
}

void KaFuzzFillStream(KaStream& stream, const uint8_t* data, size_t size)
{
    // Clearing first drops any earlier contents, and the final seek puts the read position back at
    // the first byte.
    stream.clear();
    stream.writeData(data, size);
    stream.seek(0);
}

unsigned long KaFuzzDrain(KaStream& stream, unsigned long chunk)
{
    // A chunk of 0 would make every read deliver nothing and end the loop at once, so it is raised
    // to 1.
    if (chunk == 0)
        chunk = 1;
    std::unique_ptr<unsigned char[]> buffer(new unsigned char[chunk]);
    unsigned long total = 0;
    unsigned long sum = 0;
    for (;;) {
        const unsigned int got = stream.readData(buffer.get(), chunk);
        KaFuzzCheck(got <= chunk, "readData delivered more bytes than asked");
        if (got == 0)
            break;
        sum += KaFuzzTouch(buffer.get(), got);
        total += got;
    }
    (void)sum;
    return total;
}

unsigned long KaFuzzTouch(const unsigned char* bytes, unsigned long count)
{
    unsigned long sum = 0;
    for (unsigned long i = 0; i < count; ++i)
        sum += bytes[i];
    // A branch on the sum keeps the reads alive under optimisation, so ASan
    // sees every byte that was handed out.
    if (sum == 0xFFFFFFFFFFFFFFFFul)
        std::fputc(0, stderr);
    return sum;
}

bool KaFuzzSameBytes(const KaStream& a, const KaStream& b)
{
    // The lengths are compared first, so KaMemcmp never reads past the end of the shorter buffer.
    return a.bufferLength() == b.bufferLength() && KaMemcmp(a.data(), b.data(), a.bufferLength()) == 0;
}

void KaFuzzCheck(bool condition, const char* what)
{
    if (condition)
        return;
    std::fprintf(stderr, "ka-fuzz: property broken: %s\n", what);
    std::abort();
}

bool KaFuzzValidUtf8(const uint8_t* data, size_t size)
{
    for (size_t i = 0; i < size;) {
        const uint8_t lead = data[i];
        // Maps the lead byte to the number of continuation bytes: 0xC3>>5 is 6, giving 1; 0xE2>>4
        // is 14, giving 2; 0xF0>>3 is 30, giving 3. Bare continuation bytes 0x80–0xBF and bytes
        // from 0xF8 up get 9, meaning invalid.
        const size_t extra = lead < 0x80 ? 0 : (lead >> 5) == 6 ? 1 : (lead >> 4) == 14 ? 2 : (lead >> 3) == 30 ? 3 : 9;
        // This returns false for an invalid lead byte or for a sequence cut off by the end. For
        // example, trailing bytes 0xE2 0x82 need 2 more bytes but only 1 remains.
        if (extra == 9 || size - i <= extra)
            return extra == 0;
        for (size_t k = 1; k <= extra; ++k)
            if ((data[i + k] & 0xC0) != 0x80)
                return false;
        i += extra + 1;
    }
    return true;
}

bool KaFuzzDecodeFrame(KaIVideoCodec& codec, unsigned long frame, bool padded, bool flipped)
{
    const KaImageFormat format = codec.imageFormat();
    // The codec must report a real format; NONE or an invalid format means there is nothing to
    // decode into.
    if (!KaImageFormatIsValid(format) || format == NONE)
        return false;
    const unsigned int width = codec.width();
    const unsigned int height = codec.height();
    unsigned int bufferWidth = width;
    unsigned int bufferHeight = height;
    if (padded) {
        // Adding 1 keeps the buffer strictly larger than the image even at exact powers: width 64
        // becomes 128, and width 100 also becomes 128.
        const unsigned int paddedWidth = roundUpToPowerOfTwo(width + 1);
        const unsigned int paddedHeight = roundUpToPowerOfTwo(height + 1);
        // When the padded size exceeds the image limits, the buffer keeps the exact size.
        if (KaImage::sizeAllowed(paddedWidth, paddedHeight, format)) {
            bufferWidth = paddedWidth;
            bufferHeight = paddedHeight;
        }
    }
    KaImage image;
    image.setFlipped(flipped);
    KaIntrusivePtr<KaPalette> noPalette;
    if (!image.create(width, height, noPalette, format, bufferWidth, bufferHeight))
        return false;
    image.setFlipped(flipped);
    const bool decoded = codec.update(frame, image);
    if (decoded)
        KaFuzzTouch(image.buffer(), image.bufferSize());
    return decoded;
}

void KaFuzzImageCodec(const uint8_t* data, size_t size, const char* extension, KaFuzzCodecFactory make,
    bool imageChain)
{
    KaString name("input.");
    name += extension;
    // The name's extension is what lets KaImage::load(path) choose a loader.
    const KaPath path = KaFuzzWriteFile(name.c_str(), data, size);

    if (imageChain) {
        KaImage fromFile;
        if (fromFile.load(path))
            KaFuzzTouch(fromFile.buffer(), fromFile.bufferSize());

        KaStream stream;
        KaFuzzFillStream(stream, data, size);
        KaImage fromStream;
        if (fromStream.load(&stream, KaPath(extension)))
            KaFuzzTouch(fromStream.buffer(), fromStream.bufferSize());
    }

    {
        std::unique_ptr<KaIVideoCodec> codec(make());
        if (codec->load(path)) {
            KaFuzzDecodeFrame(*codec, 0, true, true);
            KaFuzzDecodeFrame(*codec, 0, false, false);
        }
    }

    {
        // Bytes before the file's own start: the codec must count from where
        // it found the stream, not from 0.
        static const uint8_t kLead[3] = { 'K', 'a', 0 };
        KaStream stream;
        stream.writeData(kLead, sizeof kLead);
        stream.writeData(data, size);
        // The read position starts at offset 3, where the fuzzer's bytes begin, after the lead
        // bytes.
        stream.seek(sizeof kLead);
        std::unique_ptr<KaIVideoCodec> codec(make());
        if (codec->load(stream)) {
            KaFuzzDecodeFrame(*codec, 0, false, false);
            KaFuzzDecodeFrame(*codec, 0, true, false);
        }
    }
}

extern "C" size_t LLVMFuzzerMutate(uint8_t* data, size_t size, size_t maxSize);

namespace {

// Reads a little-endian value. p[3] is cast before the shift because promoting it to int and
// shifting a value of 0x80 or more by 24 would overflow.
uint32_t readU32(const uint8_t* p) { return p[0] | p[1] << 8 | p[2] << 16 | static_cast<uint32_t>(p[3]) << 24; }

void writeU32(uint8_t* p, uint32_t value)
{
    for (int k = 0; k < 4; ++k)
        p[k] = static_cast<uint8_t>(value >> (8 * k));
}

// Content larger than this is not unpacked for mutation.
const size_t kMaxContent = 1u << 20;

} // namespace

size_t KaFuzzMutateWrapped(KaFuzzWrapper wrapper, uint8_t* data, size_t size, size_t maxSize, unsigned int seed)
{
    // ZLibBlock inputs carry one version byte before the two u32 sizes, so both sizes sit one byte
    // later.
    const size_t header = wrapper == KaFuzzZLibBlock ? 9 : 8;
    const size_t sizes = header - 8;
    // One seed in four, an input too short for its header, or too little room mutates the raw
    // bytes instead.
    if (seed % 4 == 0 || size < header || maxSize <= header + 16)
        return LLVMFuzzerMutate(data, size, maxSize);
    const uint32_t packedSize = readU32(data + sizes);
    const uint32_t unpackedSize = readU32(data + sizes + 4);
    if (packedSize > size - header || unpackedSize == 0 || unpackedSize > kMaxContent)
        return LLVMFuzzerMutate(data, size, maxSize);

    // Room for the content to grow, within what the packed form may take.
    static std::vector<uint8_t> content(kMaxContent);
    uLongf contentSize = unpackedSize;
    // contentSize goes in as the capacity, taken from the header's unpacked size, and comes out as
    // the length actually inflated.
    if (uncompress(content.data(), &contentSize, data + header, packedSize) != Z_OK)
        return LLVMFuzzerMutate(data, size, maxSize);
    // Only half the space left after the header is offered to the content, leaving room for
    // compression overhead. With maxSize 4096 and header 8, that room is 2044 bytes.
    const size_t room = (maxSize - header) / 2;
    contentSize = LLVMFuzzerMutate(content.data(), contentSize, room < kMaxContent ? room : kMaxContent);

    uLongf packedRoom = maxSize - header;
    // packedRoom is the space available going in and the compressed length coming out; the
    // compressBound test rejects content that might not fit before compress runs.
    if (compressBound(contentSize) > packedRoom
        || compress(data + header, &packedRoom, content.data(), contentSize) != Z_OK)
        return LLVMFuzzerMutate(data, size, maxSize);
    if (wrapper == KaFuzzZLibBlock)
        data[0] = 1;
    writeU32(data + sizes, static_cast<uint32_t>(packedRoom));
    writeU32(data + sizes + 4, static_cast<uint32_t>(contentSize));
    return header + packedRoom;
}

bool KaFuzzTameLua(const uint8_t* data, size_t size, bool budgeted)
{
    // The pattern functions backtrack inside one native call, where no
    // instruction count reaches them: on a string a loop made long, they
    // run for ages.
    static const char* const refused[] = { "os", "io", "debug", "load", "loadstring", "dofile", "loadfile",
        "require", "package", "collectgarbage", "coroutine", "setmetatable", "getmetatable", "rawset", "rawget",
        "_ENV", "_G", "string", "table", "pcall", "xpcall", "find", "match", "gmatch", "gsub" };
    static const char* const unbounded[] = { "while", "repeat", "for", "goto", "rep" };
    // Every identifier-like word of the text, strings and comments included.
    for (size_t i = 0; i < size;) {
        // Words start with a letter or an underscore, and digits can only continue one. "x1" is
        // one word; in "1x", the 1 is skipped and "x" is the word.
        const auto starts = [](uint8_t c) { return c == '_' || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); };
        const auto continues = [&](uint8_t c) { return starts(c) || (c >= '0' && c <= '9'); };
        if (!starts(data[i])) {
            ++i;
            continue;
        }
        size_t end = i;
        while (end < size && continues(data[end]))
            ++end;
        // Matching is by whole word, so "format" passes even though it contains "for", while a
        // bare "string" anywhere is refused.
        const std::string word(reinterpret_cast<const char*>(data) + i, end - i);
        for (const char* name : refused)
            if (word == name)
                return false;
        // Under a budget, loops and "rep" are allowed because the engine's limits stop them;
        // everything in the refused list still fails.
        if (!budgeted)
            for (const char* name : unbounded)
                if (word == name)
                    return false;
        i = end;
    }
    return true;
}
