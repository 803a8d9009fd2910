// A machine profile of the virtual cutter (JSON), as a user may write one: a profile is either
// refused with a reason or within the limits the cutter relies on, and a cutter made from it
// answers the commands of an identification.
#include "cutterengine.h"
#include "cutterprofile.h"
#include "fuzzsupport.h"

namespace {

void CheckLimits(const TCutterProfile& p)
{
    FUZZ_CHECK(TCutterProfile::SpeedTable().contains(p.BaudRate), "a profile at no cutter speed");
    FUZZ_CHECK(p.UserConfigurations >= 1 && p.ActiveConfiguration >= 1 && p.ActiveConfiguration <= p.UserConfigurations,
        "the active configuration outside the configurations");
    FUZZ_CHECK(p.ServiceCode.size() == 4, "a service code not of four bytes");
    FUZZ_CHECK(p.MediaLength >= 0 && p.MediaWidth >= 0, "a negative media size");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    TCutterProfile profile;
    QString error;
    if (!profile.LoadFromJson(FuzzBytes(data, size), &error)) {
        FUZZ_CHECK(!error.isEmpty(), "a refused profile without a reason");
        return 0;
    }
    CheckLimits(profile);
    TCutterEngine engine(profile);
    qsizetype answered = 0;
    engine.OnReply = [&](const QByteArray& reply) { answered += reply.size(); };
    static const char* const script[] = {"\x1b;@:\n", "QUERY.", "QUERY ALL.", "MENU TOOL.", "SYSMENU SERIAL_NUMBER.",
        "MENU FRONT_SENSOR_LEVEL.", "READ MEDIA SENSORS.", "CONFIGUSER.", "END.", ";:ER"};
    for (const char* command : script)
        engine.Receive(QByteArray(command));
    FUZZ_CHECK(LinearIn(answered, qsizetype(size) + 4096), "replies out of proportion to the profile");
    return 0;
}
