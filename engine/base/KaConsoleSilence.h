#ifndef KA_CONSOLE_SILENCE_H
#define KA_CONSOLE_SILENCE_H

// While one lives on a thread, the console functions of KaStd (KaPrintf,
// KaVaragsPrintf, consolePrintf) print nothing from that thread; other
// threads go on printing. For work done ahead on a worker that is done
// again, and reported, on the main thread when it fails: its messages must
// not show twice.
class KaConsoleSilence {
public:
    KaConsoleSilence();
    ~KaConsoleSilence();
    KaConsoleSilence(const KaConsoleSilence&) = delete;
    KaConsoleSilence& operator=(const KaConsoleSilence&) = delete;

    // Whether the calling thread is silenced.
    static bool active();
    // For the console functions: true, and counted, when the calling thread
    // is silenced and the line must not be printed.
    static bool swallow();
    // The lines swallowed on the calling thread since it started: the owner
    // of work done in silence learns whether it had anything to say.
    static unsigned long swallowed();
};

#endif
