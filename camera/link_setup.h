// Finding the camera and setting up the link at start-up.
#pragma once

void establish_link();
