// The framework headers every source of the dialog program includes.
#pragma once

#include "afxdlgs.h"
#include "afxwin.h"
