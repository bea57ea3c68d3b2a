#ifndef KA_QUIT_SIGNALS_H
#define KA_QUIT_SIGNALS_H

// SIGTERM and SIGINT: the first asks the program to end as the close box
// does (the main loop reads requested()); if it has not ended after the grace
// period, whatever it is stuck in (a script, a file that never answers), a
// watchdog ends the process, and so does a second signal at once. Saves are
// written to a new file and renamed into place, so neither cuts one in half.
//
// Installed before SDL starts: SDL then leaves the two signals to us.
class KaQuitSignals {
public:
    static void install(double graceSeconds);
    // The signal that asked the program to end; 0 when none came.
    static int requested();
    // The main loop has taken the request and is ending in order (destroying
    // the game, saving the options): it is not stuck, and gets four grace
    // periods more before the watchdog ends it.
    static void ending();

private:
    static void handle(int signal);
    static void watch();
};

#endif
