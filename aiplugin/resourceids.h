#ifndef TESSARO_RESOURCEIDS_H
#define TESSARO_RESOURCEIDS_H

/* Numbers shared by the resource script and the code (the resource compiler reads this too,
   so only #define lines belong here). */

#define TESSARO_PROPERTY_LIST 16000

/* Menu texts: string number = TESSARO_STRING_BASE + index. */
#define TESSARO_STRING_BASE 17000
#define TESSARO_TEXT_SUBMENU 1
#define TESSARO_TEXT_SEND_TO_LUMORA 2
#define TESSARO_TEXT_EXPORT_TO_EPS 3

#define TESSARO_ABOUT_DIALOG 16050
#define TESSARO_ERROR_DIALOG 16051

/* Items of the dialogs; 1 is the OK button. */
#define TESSARO_ITEM_OK 1
#define TESSARO_ITEM_ABOUT_TITLE 101
#define TESSARO_ITEM_ABOUT_VERSION 102
#define TESSARO_ITEM_ABOUT_NOTE 103
#define TESSARO_ITEM_ERROR_MESSAGE 201
#define TESSARO_ITEM_ERROR_CODE 202

#endif
