// A library that loads but lacks the version reader's factory.
extern "C" __attribute__((visibility("default"))) int VerlixNoExportMarker()
{
    return 1;
}
