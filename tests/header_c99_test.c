/* The public header compiles as strict C99, and a C program can call both
   routines through it. */
#include "twopole.h"

#include <stdio.h>
#include <string.h>

int main(void) {
    const float input[5] = {100.0f, 100.0f, 100.0f, 100.0f, 100.0f};
    float highpass[5];
    float smoothed[5];
    TwoPoleRoutine routines[2];
    int i;

    routines[0] = &Highpass;
    routines[1] = &SuperSmoother;
    routines[0](input, 10, 5, highpass);
    routines[1](input, 10, 5, smoothed);
    for (i = 0; i < 5; ++i) {
        const float zero = 0.0f;
        if (memcmp(&highpass[i], &zero, sizeof zero) != 0 || memcmp(&smoothed[i], &input[i], sizeof zero) != 0) {
            fprintf(stderr, "header_c99_test: wrong value at index %d\n", i);
            return 1;
        }
    }
    puts("1 passed, 0 failed");
    return 0;
}
