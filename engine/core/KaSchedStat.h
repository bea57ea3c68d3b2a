#ifndef KA_SCHED_STAT_H
#define KA_SCHED_STAT_H

// How long a thread has waited, runnable, for a core since it started, in
// microseconds: the second figure of its "schedstat" file in /proc
// (nanoseconds on a core, nanoseconds waited for one, timeslices), read from
// an open descriptor of that file; -1 when it cannot be read or is not of
// that form. Linux only.
long long kaRunQueueMicroseconds(int descriptor);

#endif
