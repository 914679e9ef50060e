/*
 * Holds the texts for the decoder's own error codes and hooks them into a libjpeg error manager.
 */
#include "decodemessages.h"

namespace {
// Indexed by code - KERR_FIRST_ADDON; libjpeg's formatter fills in msg_parm.i.
const char* const kMessages[] = {
    "BMP output must be grayscale or RGB",
    "Image too large to decode: %u x %u pixels (the limit is 268435456 pixels)",
    ("Picture needs too much decoding work: its first %d scans decode %u blocks (the limit is "
     "%u: 8 times its %u blocks, at most 67108864)"),
    ("Picture takes too long to decode: it ran past %u ms, the limit for %u x %u pixels (%u ns a "
     "pixel, at least %u ms)"),
};
// A code without a text, or a text without a code, stops the build; their order is not checked.
static_assert(sizeof kMessages / sizeof kMessages[0] == KERR_LAST_ADDON - KERR_FIRST_ADDON + 1);
static_assert(kMaxDecodedPixels == 268435456u, "keep the message in step with the limit");
static_assert(kWorkPerPictureBlock == 8 && kMaxDecodingWork == 67108864u,
              "keep the message in step with the limit");
}  // namespace

// Stores only a pointer to the static table. Calling jpeg_std_error afterwards would clear these
// fields again.
void AddKorvitaMessages(jpeg_error_mgr* err) {
  err->addon_message_table = kMessages;
  err->first_addon_message = KERR_FIRST_ADDON;
  err->last_addon_message = KERR_LAST_ADDON;
}
