// Win32 backend of the form layer: to be written.
