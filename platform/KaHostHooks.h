#ifndef KA_HOST_HOOKS_H
#define KA_HOST_HOOKS_H

// The calls through which the host drives the game. The program passes the
// game's own hooks; tests pass fakes, so the host runs without a game.
struct KaHostHooks {
    // Constructs the application (reads its options: size, full screen).
    // No GL context yet: the host makes it once the window has that size.
    void (*configure)();
    // Creates it: texts, layers, the first screen. The GL context is
    // current and the renderer ready.
    void (*create)();
    // One frame: timers, input, animations, game, sound, drawing.
    bool (*nextFrame)();
    // Destroys the application, which saves its options.
    void (*destroy)();
    // May be null. Work that needs neither the window nor the GL context,
    // run on a thread of its own while they open (once the display is
    // known to be there) and finished before configure.
    void (*prepare)();
};

#endif
