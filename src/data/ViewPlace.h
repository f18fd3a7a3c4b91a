#pragma once

// The view forgets where it stood (album, subject, file, folder, key and position) once the
// rows it named are deleted, so that a later add or step does not go there.
void ForgetViewPlace();
