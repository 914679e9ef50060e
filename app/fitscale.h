#pragma once

// S(x, y, z) of the fit-to-window rule: (x / y) * z, quotient and product in 80-bit extended,
// rounded to the nearest integer with an exact half going to the even neighbour.
// y must not be 0; the rule only calls it with y greater than x >= 0.
int FitScale(int x, int y, int z);
