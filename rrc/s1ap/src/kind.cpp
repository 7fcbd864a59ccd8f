// The message-kind export and the version setter.

#include "platform/export.h"
#include "rrc/s1ap/sigvane36413.h"
#include "s1ap.h"

namespace rrc::s1ap {
namespace {

int gVersion[3] = {2, 0, 0};

}  // namespace
}  // namespace rrc::s1ap

using namespace rrc::s1ap;

TOVAN_EXPORT void SetLTE_3GPP_Version(int first, int second, int third) {
  gVersion[0] = first;
  gVersion[1] = second;
  gVersion[2] = third;
}

TOVAN_EXPORT int LTERRC_GetChosen(const unsigned char*, int, unsigned short*, unsigned short*, int*,
                                  int, int, unsigned char*) {
  return 0;
}
