#pragma once
// Messages, exceptions, the exception registry and assertions.
#include "Error/ErrorAssert.h"
#include "Error/ErrorExc.h"
#include "Error/ErrorMessage.h"
#include "Error/ErrorRegistry.h"
