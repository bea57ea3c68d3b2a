// Writes the sample game's dialog voices into <Resources>/sounds/Dialogs/:
// mumbled lines named after their localisation keys, spoken from their
// texts, and the silence that a line without a voice file plays.
#include <cstdio>
#include <filesystem>
#include <string>

#include "engine/script/LocFile.h"
#include "tools/sounds/KaVoiceSynth.h"
#include "tools/sounds/KaVorbisWriter.h"

namespace {

const unsigned int kRate = 22050;

// A line stays on screen while its voice plays: the voice lasts as long as
// its longer text (English or French) takes to read at this pace.
const double kCharactersASecond = 15.0;

// Who speaks, by the avatar the texts give a line.
struct Speaker {
    const char* avatar;
    double pitch;
};
const Speaker kSpeakers[] = {
    { "Mira", 205.0 },
    { "Ansel", 118.0 },
    // Heard over the phone: lower than the clerk.
    { "HarbourMaster", 96.0 },
};

// Every line the scripts launch has its voice: a line without one is a
// missing file ("can't open") on every new game. A line without an avatar
// (the first steps' hints) is read, not spoken: it plays a silence as long
// as it takes to read, which keeps it on screen that long.
const char* const kLines[] = { "01010_KA_1", "01010_KA_2", "01010_KA_3", "01010_KA_4", "01010_KA_5", "01010_KA_6",
    "01010_KA_7", "01020_MI_1", "01020_MI_2", "01020_MI_3", "01020_CAL_1", "01020_CAL_2", "01020_CAL_3", "01020_CAL_4",
    "01010_FS_1", "01010_FS_2", "01010_FS_3", "01010_FS_4" };

bool write(const std::filesystem::path& path, const std::vector<float>& samples)
{
    if (KaWriteVorbisFile(path.string(), samples, kRate))
        return true;
    std::fprintf(stderr, "cannot write %s\n", path.c_str());
    return false;
}

}

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s <resources folder> <texts folder>\n", argv[0]);
        return 2;
    }
    const std::filesystem::path folder = std::filesystem::path(argv[1]) / "sounds" / "Dialogs";
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    if (error) {
        std::fprintf(stderr, "cannot make %s: %s\n", folder.c_str(), error.message().c_str());
        return 1;
    }
    const char* const languages[] = { "en.xml", "fr.xml" };
    LocFile texts[2];
    for (int i = 0; i < 2; ++i)
        texts[i].load((std::filesystem::path(argv[2]) / languages[i]).c_str());
    unsigned int seed = 1;
    for (const char* key : kLines) {
        // The texts are Latin-1: a byte is a character.
        std::string longer;
        // One voice says the line in both languages: a speaker that differs
        // between them is a slip in one of the texts, which no voice can
        // follow.
        const KaString* avatar = nullptr;
        for (int i = 0; i < 2; ++i) {
            const KaString* text = texts[i].value(key);
            if (!text) {
                std::fprintf(stderr, "no text for %s\n", key);
                return 1;
            }
            if (text->length() > longer.size())
                longer.assign(text->c_str(), text->length());
            const KaString* speaker = texts[i].avatar(key);
            if (avatar && *speaker != *avatar) {
                std::fprintf(stderr, "%s: spoken as \"%s\" in %s but as \"%s\" in %s\n", key, avatar->c_str(),
                    languages[0], speaker->c_str(), languages[i]);
                return 1;
            }
            avatar = speaker;
        }
        const double seconds = static_cast<double>(longer.size()) / kCharactersASecond;
        const std::filesystem::path path = folder / (std::string(key) + ".ogg");
        if (avatar->length() == 0) {
            if (!write(path, KaSilence(seconds, kRate)))
                return 1;
            continue;
        }
        const Speaker* speaker = nullptr;
        for (const Speaker& candidate : kSpeakers) {
            if (*avatar == KaString(candidate.avatar))
                speaker = &candidate;
        }
        if (!speaker) {
            std::fprintf(stderr, "%s: nobody speaks as \"%s\"\n", key, avatar->c_str());
            return 1;
        }
        if (!write(path, KaSpokenLine(longer, seconds, speaker->pitch, seed++, kRate)))
            return 1;
    }
    return write(folder / "silence5s.ogg", KaSilence(5.0, kRate)) ? 0 : 1;
}
