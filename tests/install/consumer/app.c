/* A program linked against the library, as the README shows it. */
#include <stdio.h>

#include "twopole.h"

enum { Count = 500 };

int main(void) {
    static float prices[Count], smoothed[Count], cycles[Count];
    int i;
    for (i = 0; i < Count; ++i) prices[i] = 100.0f + (float)(i % 40) * 0.25f;

    SuperSmoother(prices, 20, Count, smoothed);
    Highpass(prices, 48, Count, cycles);

    /* The seeds: the first two prices unchanged, and two zeros. */
    if (smoothed[0] != prices[0] || smoothed[1] != prices[1] || cycles[0] != 0.0f || cycles[1] != 0.0f) {
        fputs("app: wrong seeds\n", stderr);
        return 1;
    }
    printf("app: last close %.2f, smoothed %.4f, cycle %.4f\n", prices[Count - 1], smoothed[Count - 1],
           cycles[Count - 1]);
    return 0;
}
