#pragma once
// Version-resource constants (owned by the resources area of the stand-in).
// Only #define constants outside RC_INVOKED guards: .rc scripts include this.
