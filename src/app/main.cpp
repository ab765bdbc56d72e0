// glyphgrid: the converter dialog.
#include "stdafx.h"

int main(int argc, char** argv) { return AfxWinMain(argc, argv); }
