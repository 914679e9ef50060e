// The vector routines for processors with SSE2, 2 doubles a vector.
#define PANO_KERNEL_LANES 2
#define PANO_KERNEL_NAME PanoKernelSse2
#define PANO_COPY_NAME PanoCopySse2
#include "panokernelbody.h"
