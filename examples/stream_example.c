/* The continuing filters from C: a live feed of three symbols, a bar still
   forming, a period sweep, and a state saved and resumed. */
#include <stdio.h>
#include <string.h>

#include "twopole_stream.h"

enum { Symbols = 3, History = 200, Periods = 5 };

int main(void) {
    float closes[Symbols][History], smoothed[Symbols][History];
    TwoPoleState states[Symbols];
    float bar[Symbols], barSmoothed[Symbols];
    int s, i;

    for (s = 0; s < Symbols; ++s)
        for (i = 0; i < History; ++i)
            closes[s][i] = 100.0f * (float)(s + 1) + (float)(i % 40) * 0.25f + (float)(i * 7 % 11) * 0.1f;

    /* One state per symbol, fed its history in one call... */
    for (s = 0; s < Symbols; ++s) {
        if (TwoPoleStart(&states[s], TWOPOLE_SUPER_SMOOTHER, 20, TWOPOLE_NAN_SKIP) != TWOPOLE_OK) return 1;
    }
    TwoPoleAdvanceMany(states, Symbols, &closes[0][0], History, History, &smoothed[0][0], History);

    /* ...then one new bar for every symbol at once.  A bar still forming is
       peeked at without changing the state. */
    for (s = 0; s < Symbols; ++s) bar[s] = closes[s][History - 1] + 0.5f;
    printf("forming: %.4f\n", TwoPolePeek(&states[0], bar[0]));
    TwoPoleAdvanceMany(states, Symbols, bar, 1, 1, barSmoothed, 1);
    for (s = 0; s < Symbols; ++s) printf("symbol %d: close %.2f, smoothed %.4f\n", s, bar[s], barSmoothed[s]);

    /* A sweep: five periods over one series (input stride 0). */
    {
        TwoPoleState sweep[Periods];
        static float cycles[Periods][History];
        for (s = 0; s < Periods; ++s) TwoPoleStart(&sweep[s], TWOPOLE_HIGHPASS, 10 + 10 * s, TWOPOLE_NAN_PROPAGATE);
        TwoPoleAdvanceMany(sweep, Periods, closes[0], 0, History, &cycles[0][0], History);
        for (s = 0; s < Periods; ++s) printf("Highpass(%d): last %.6f\n", 10 + 10 * s, cycles[s][History - 1]);
    }

    /* Saved bytes resume anywhere: another process, another platform. */
    {
        unsigned char saved[TWOPOLE_SAVED_SIZE];
        TwoPoleState resumed;
        float next = bar[1] + 0.25f, fromOriginal, fromResumed;
        TwoPoleSave(&states[1], saved);
        if (TwoPoleLoad(&resumed, saved, sizeof saved) != TWOPOLE_OK) return 1;
        TwoPoleAdvance(&states[1], &next, 1, &fromOriginal);
        TwoPoleAdvance(&resumed, &next, 1, &fromResumed);
        printf("resumed: %s\n", memcmp(&fromOriginal, &fromResumed, sizeof(float)) == 0 ? "same bits" : "DIFFERENT");
    }
    return 0;
}
