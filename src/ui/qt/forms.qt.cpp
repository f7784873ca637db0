// Qt backend of the form layer: to be written.
