#pragma once

// What the library's own tests may ask of the module that holds the readers.
namespace VerlixModule {

// A read is in progress in this module.
bool IsBusy();

} // namespace VerlixModule
