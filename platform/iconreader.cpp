#include "platform/iconreader.h"
