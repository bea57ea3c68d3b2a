/*
 * Collects, for each thread listed under the tasks folder, the time it has waited for a core,
 * taken from that thread's schedstat file, as pairs of thread id and microseconds.
 */
#include "platform/KaThreadWaits.h"

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>

#include "engine/core/KaSchedStat.h"

KaThreadWaits::KaThreadWaits(std::string tasks)
    : mTasks(std::move(tasks))
{
}

bool KaThreadWaits::read(std::vector<std::pair<int, unsigned long long>>& waits)
{
    waits.clear();
    DIR* folder = opendir(mTasks.c_str());
    if (!folder)
        return false;
    while (const dirent* entry = readdir(folder)) {
        char* end = nullptr;
        const long id = std::strtol(entry->d_name, &end, 10);
        // Only names that parse whole as a positive number are threads, so "." and ".." (no
        // digits) are skipped.
        if (end == entry->d_name || *end != '\0' || id <= 0)
            continue;
        const int stats = open((mTasks + "/" + entry->d_name + "/schedstat").c_str(), O_RDONLY | O_CLOEXEC);
        const long long waited = kaRunQueueMicroseconds(stats);
        // The reader gets the descriptor even when open failed; a negative result leaves the
        // thread out.
        if (stats >= 0)
            close(stats);
        if (waited >= 0)
            waits.emplace_back(static_cast<int>(id), static_cast<unsigned long long>(waited));
    }
    closedir(folder);
    return !waits.empty();
}
