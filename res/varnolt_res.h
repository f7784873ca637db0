/* Resource names of the program's own, shared by the resource script and the
   tests. What the form layer reads (icon, form descriptions) is named in
   ui/resources.h. */
#ifndef VARNOLT_RES_H
#define VARNOLT_RES_H

/* The application manifest: CREATEPROCESS_MANIFEST_RESOURCE_ID of type
   RT_MANIFEST, where the loader looks for an executable's own manifest. */
#define VARNOLT_MANIFEST_ID 1
#define VARNOLT_MANIFEST_TYPE 24

#endif
