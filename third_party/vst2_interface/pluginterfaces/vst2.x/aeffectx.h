// See aeffect.h beside this file: both names lead to the same mended interface.
#pragma once
#include "aeffect.h"
