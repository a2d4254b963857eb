#version 460
// A body's surface for the inking: its distance from the eye, its creature's number, and its
// facing (the face's normal turned toward the eye, x and z; y is the rest of the unit length).

layout(location = 0) in vec3 place;
layout(location = 1) flat in float id;
layout(location = 0) out vec4 surface;

void main() {
    vec3 n = normalize(cross(dFdx(place), dFdy(place)));
    if (dot(n, place) > 0.0)
        n = -n;
    if (n.y < 0.0) // seen from below: kept as the same face lit from above
        n.y = -n.y;
    surface = vec4(length(place), id, n.x, n.z);
}
