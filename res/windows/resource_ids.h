/* Numbers of the program's resources and controls, for the resource scripts. The code names
   them in app/window_ids.h and procedures/procedure_host.h; a test holds both in step. */
#pragma once

#define IDD_ABOUTBOX 100
#define IDD_MAIN 102
#define IDR_MAINFRAME 120

#define IDC_ABOUT_PRODUCT 1001
#define IDC_ABOUT_NOTICE 1002
#define IDC_ABOUT_LICENCE 1003

#define IDC_UPDATE 1006
#define IDC_PROGRESS 1007
#define IDC_STATUS 1009

#define IDR_FIRMWARE 131
#define RT_FIRMWARE 132
