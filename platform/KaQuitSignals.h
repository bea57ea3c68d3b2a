#ifndef KA_QUIT_SIGNALS_H
#define KA_QUIT_SIGNALS_H

// SIGTERM and SIGINT: the first asks the program to end as the close box
// does (the main loop reads requested()); if the main loop then goes a grace
// period without a sign of progress, whatever it is stuck in (a script, a
// file that never answers), a watchdog ends the process, and so does a
// second signal at once. The grace counts from the last sign, not from the
// signal, grows with the machine's pace up to a ceiling, and leaves out the
// time the program's threads wait for a core, up to a ceiling of wall time
// (KaQuitGrace): on a busy machine a frame may take seconds, and a program
// that is slow but moving still ends in order (and saves its options).
// Saves are written to a new file and renamed into place, so neither cuts
// one in half.
//
// Installed before SDL starts: SDL then leaves the two signals to us.
class KaQuitSignals {
public:
    static void install(double graceSeconds);
    // The signal that asked the program to end; 0 when none came.
    static int requested();
    // The main loop has taken the request and is ending in order (destroying
    // the game, saving the options): it is not stuck, and gets a longer
    // period before the watchdog ends it (KaQuitGrace::endingSeconds()).
    static void ending();
    // The main loop moves on (a frame begins or its work is done): the grace
    // period starts again. From the main loop's thread only; lock-free, for
    // every frame.
    static void alive();
    // The grace period now (KaQuitGrace::graceSeconds()); 0 before install.
    static double graceSeconds();

private:
    static void handle(int signal);
    static void watch();
};

#endif
