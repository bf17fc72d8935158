#pragma once
// Resource numbers and the version, shared by Kelto.rc and the code.

#define KELTO_VERSION_NUMBERS 1,2,0,0
#define KELTO_VERSION_TEXT "1.2.0.0"

#define IDD_CMD_OUTPUT 2500
#define IDC_CMD_OUTPUT_EDIT 2501
