/* Resource names, shared by the resource script, the code and the tests. */
#ifndef VARNOLT_RES_H
#define VARNOLT_RES_H

/* The application icon: a single 32x32 picture with 16 colours. */
#define VARNOLT_ICON MAINICON

/* Stored form descriptions are named after their form's class (resource names
   are not case-sensitive) and kept as raw data. */
#define VARNOLT_FORM_TFRMVARNOLT TFRMVARNOLT
#ifdef RC_INVOKED
#define VARNOLT_FORM_TYPE RCDATA
#else
#define VARNOLT_FORM_TYPE RT_RCDATA
#endif

/* The application manifest: CREATEPROCESS_MANIFEST_RESOURCE_ID of type
   RT_MANIFEST, where the loader looks for an executable's own manifest. */
#define VARNOLT_MANIFEST_ID 1
#define VARNOLT_MANIFEST_TYPE 24

/* A name above as the string the resource functions take. */
#define VARNOLT_RESOURCE_NAME(name) VARNOLT_RESOURCE_NAME_(name)
#define VARNOLT_RESOURCE_NAME_(name) #name

#endif
