#include "emulator/identify_reply.h"

namespace kq {

IdentifyBytes DefaultIdentifyReply(uint8_t chipType) {
  return {
      0xE6,     0x1D,              // chip vendor
      0x48,     0x06,              // chip product
      0x01,     0x00, 0x02, 0x10,  // controller firmware version
      0x00,     0x01,              // a further word
      0x05,                        // flags
      chipType,                    //
      0x02,     0x00,              // a further word
      0x01,                        // a further byte
      0x21,                        // two nibbles
      0x00,     0x01, 0x00, 0x00,  // a signed value
  };
}

}  // namespace kq
