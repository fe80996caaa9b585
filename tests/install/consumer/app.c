/*
 * Filters one 500-sample repeating price ramp with both routines and prints the last close beside
 * the last output of each.
 */
#include <stdio.h>

#include "twopole.h"

int main(void) {
    float prices[500], smoothed[500], cycles[500];
    for (int i = 0; i < 500; ++i) prices[i] = 100.0f + (float)(i % 40) * 0.25f; /* oldest first */

    SuperSmoother(prices, 20, 500, smoothed);
    Highpass(prices, 48, 500, cycles);

    printf("last close %.2f, smoothed %.4f, cycle %.4f\n", prices[499], smoothed[499], cycles[499]);
    return 0;
}
