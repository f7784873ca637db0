/* Where the form layer finds what a program gives it: the names it reads from
   the program's resources. The program's resource script (Windows) includes
   this header; its resource collection (Qt) uses the same names under :/ui/.
   Plain C preprocessor, since the resource compiler reads it too. */
#ifndef UI_RESOURCES_H
#define UI_RESOURCES_H

/* The application icon, shown by the windows and the taskbar. */
#define UI_ICON MAINICON

/* Each stored form description is raw data named after its form's class
   (Windows resource names are not case-sensitive; Qt's are). */
#ifdef RC_INVOKED
#define UI_FORM_DESCRIPTION RCDATA
#else
#define UI_FORM_DESCRIPTION RT_RCDATA
#endif

/* Under Qt: the icon as a picture, and the folder of the form descriptions. */
#define UI_QT_ICON ":/ui/MAINICON"
#define UI_QT_FORM_DESCRIPTIONS ":/ui/forms/"

/* A name above as the string the Windows resource functions take. */
#define UI_RESOURCE_NAME(name) UI_RESOURCE_NAME_(name)
#define UI_RESOURCE_NAME_(name) #name

#endif
