// The vector routines for processors with AVX-512, 8 doubles a vector.
#define PANO_KERNEL_LANES 8
#define PANO_KERNEL_NAME PanoKernelAvx512
#define PANO_COPY_NAME PanoCopyAvx512
#include "panokernelbody.h"
