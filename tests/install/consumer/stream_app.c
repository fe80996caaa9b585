#include <stdio.h>
#include <string.h>

#include "twopole.h"
#include "twopole_stream.h"

/* Feeds a series to a TwoPoleState in two pieces and checks the result
   against one call of the routine over the whole series. */
int main(void) {
    float prices[500], whole[500], pieces[500];
    TwoPoleState state;
    for (int i = 0; i < 500; ++i) prices[i] = 100.0f + (float)(i % 40) * 0.25f;

    SuperSmoother(prices, 20, 500, whole);
    if (TwoPoleStart(&state, TWOPOLE_SUPER_SMOOTHER, 20, TWOPOLE_NAN_PROPAGATE) != TWOPOLE_OK) return 1;
    TwoPoleAdvance(&state, prices, 300, pieces);
    TwoPoleAdvance(&state, prices + 300, 200, pieces + 300);

    if (memcmp(whole, pieces, sizeof whole) != 0) {
        printf("stream differs from the routine\n");
        return 1;
    }
    printf("stream matches the routine, last %.4f\n", pieces[499]);
    return 0;
}
