// The vector routine for processors with AVX2, 4 doubles a vector.
#define PANO_KERNEL_LANES 4
#define PANO_KERNEL_NAME PanoKernelAvx2
#include "panokernelbody.h"
