// Line speeds that have no B-prefixed speed constant go through the kernel's termios2
// interface. Its header cannot live beside <termios.h>, so this unit includes
// nothing that pulls the C library's terminal declarations in.
#include "platform/serial/serial_port_termios2.h"

#include <asm/ioctls.h>
#include <asm/termbits.h>

#include <cerrno>

extern "C" int ioctl(int fd, unsigned long request, ...) noexcept;

namespace fiscal::serial_detail {

int SetArbitrarySpeed(int fd, std::uint32_t baudRate) noexcept {
  struct termios2 tio {};
  if (ioctl(fd, TCGETS2, &tio) != 0) return errno;
  tio.c_cflag &= ~static_cast<tcflag_t>(CBAUD | (CBAUD << IBSHIFT));
  tio.c_cflag |= BOTHER | (BOTHER << IBSHIFT);
  tio.c_ispeed = baudRate;
  tio.c_ospeed = baudRate;
  if (ioctl(fd, TCSETS2, &tio) != 0) return errno;
  // A driver that cannot produce the speed keeps another one: report it.
  struct termios2 check {};
  if (ioctl(fd, TCGETS2, &check) != 0) return errno;
  if (check.c_ospeed != baudRate) return EINVAL;
  return 0;
}

std::uint32_t OutputSpeed(int fd) noexcept {
  struct termios2 tio {};
  if (ioctl(fd, TCGETS2, &tio) != 0) return 0;
  return tio.c_ospeed;
}

}  // namespace fiscal::serial_detail
