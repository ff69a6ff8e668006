// Templates and items of the dialog tests' module.
#define DLG_ALL_KINDS 500
#define DLG_BOTH_PLACES 501
#define DLG_PICTURES 510
#define DLG_NOWHERE 999

#define IT_END5 5
#define IT_NUMBER 10
#define IT_NAME 11
#define IT_LABEL 12
#define IT_MANUAL 13
#define IT_LEFTTEXT 14
#define IT_RADIO1 16
#define IT_RADIO2 17
#define IT_RADIO3 18
#define IT_ACTION 19
#define IT_TWENTY 20
#define IT_TWENTYONE 21
#define IT_DEPENDENT 22
#define IT_LIST 23
#define IT_POPUP 24
#define IT_PLAIN 25
#define IT_AUTORADIO1 26
#define IT_AUTORADIO2 27
#define IT_POPUPBUTTON 28
#define IT_MISSING 77
// 40000 is above 32767 but below 65536, so it fits a 16-bit item id only as an unsigned value.
// Read as a signed short it would turn into -25536 and match no item.
#define IT_HIGH 40000

#define PIC_SIXTEEN 301
#define PIC_TWO 302
#define PIC_CENTRED 303
#define PIC_STRETCHED 304
