# Art, sounds, fonts, skeletons, effects: the resource root and the resource package.
