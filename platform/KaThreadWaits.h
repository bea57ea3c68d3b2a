#ifndef KA_THREAD_WAITS_H
#define KA_THREAD_WAITS_H

#include <string>

#include "platform/KaQuitGrace.h"

// The waits of the threads listed in a folder laid out as /proc's "task"
// folders: one folder per thread id, each with its "schedstat". Linux only;
// elsewhere, or where the kernel keeps no such figures, read() says it does
// not know.
class KaThreadWaits : public KaQuitGrace::Waits {
public:
    // The process's own threads by default.
    explicit KaThreadWaits(std::string tasks = "/proc/self/task");

    // A thread whose file cannot be read (it just ended) is left out; false
    // when none could be.
    bool read(std::vector<std::pair<int, unsigned long long>>& waits) override;

private:
    std::string mTasks;
};

#endif
