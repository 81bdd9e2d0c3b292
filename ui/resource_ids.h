// Resource and control identifiers shared by the dialogs' code and their templates.
#pragma once

#define IDD_DESTINATION 102
#define IDD_PROGRESS 103
#define IDI_PACKAGE 101
#define IDC_DEST_EDIT 1001
#define IDC_EXTRACT 1002
#define IDC_CANCEL 1003
#define IDC_BROWSE 1004
#define IDC_PROGRESS_BAR 1005
#define IDC_CURRENT_ENTRY 1006
