# Content files and word lists: encrypted into the models/ folder of the model package.
